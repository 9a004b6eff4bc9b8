// Pilot list readers: FS database, race database and CSV, their messages, and
// the rule that a bad file leaves the current list alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "competition/pilot_list_decode.h"
#include "competition/pilot_list_file.h"
#include "core/app/app.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

// Wraps the given participant elements in a complete FS document with an XML declaration and CRLF
// line ends.
std::string fs_db(const std::string& participants) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Fs version=\"3.4\">\r\n<FsCompetition id=\"1\">\r\n"
           "<FsParticipants>\r\n" + participants + "</FsParticipants>\r\n</FsCompetition>\r\n</Fs>\r\n";
}

// Puts the pilots between two empty tblPilot elements under a RACE root. Race documents have no
// XML declaration.
std::string race_db(const std::string& pilots) {
    return "<RACE>\r\n<tblPilot/>\r\n" + pilots + "<tblPilot/>\r\n</RACE>\r\n";
}

// Builds levels nested empty elements after an XML declaration. nested(2) gives
// <L0><L1></L1></L0>; the cases accept 18 levels and reject 19 at <L18>.
std::string nested(int levels) {
    std::string open;
    std::string close;
    for (int i = 0; i < levels; ++i) {
        open += "<L" + std::to_string(i) + ">";
        close = "</L" + std::to_string(i) + ">" + close;
    }
    return "<?xml version=\"1.0\"?>" + open + close;
}

// One decoding case. count and the first entry's fields are checked only when error is empty.
struct Decoded {
    const char* what;
    std::string text;
    std::string error;  // "" for success
    int count;
    int32_t first_comp = -1;
    int32_t first_civl = -1;
    std::string first_name = "";
};

TEST(PilotListDecode, FormatsAndMessages) {
    const std::string p1 = "<FsParticipant id=\"12\" name=\"Anna Alp\" CIVLID=\"4711\"/>\r\n";
    // Error messages number pilots from 1. A BOM may follow leading whitespace, participants
    // nested in FsTasks are not counted, and anything after the participant block is not checked.
    // Long tag names in messages are cut to 19 characters plus "...". In CSV, a first row starting
    // with "name" in any case is a header. Names are trimmed with inner runs of spaces collapsed,
    // rows with an empty name are dropped, and empty or negative IDs read as −1.
    const Decoded cases[] = {
        {"fs database", fs_db(p1 + "<FsParticipant id=\"13\" name=\"Bert\"/>"), "", 2, 12, 4711, "Anna Alp"},
        {"fs civl child", fs_db("<FsParticipant id=\"7\" name=\"Carl\"><FsCivlPilot id=\"99\"/></FsParticipant>"), "", 1,
         7, 99, "Carl"},
        {"fs with bom", "\xEF\xBB\xBF" + fs_db(p1), "", 1, 12, 4711, "Anna Alp"},
        {"fs whitespace then bom", "  \r\n\xEF\xBB\xBF" + fs_db(p1), "", 1, 12, 4711, "Anna Alp"},
        {"fs tasks ignored",
         "<?xml version=\"1.0\"?><Fs><FsTasks><FsParticipants><FsParticipant name=\"X\"/></FsParticipants></FsTasks>"
         "<FsParticipants>" + p1 + "</FsParticipants></Fs>",
         "", 1, 12, 4711, "Anna Alp"},
        {"fs nothing after participants", fs_db(p1) + "<broken", "", 1, 12, 4711, "Anna Alp"},
        {"fs missing name", fs_db(p1 + "<FsParticipant id=\"3\"/>"), "Missing name for pilot 2 in list", 0},
        {"fs bad id", fs_db("<FsParticipant id=\"x1\" name=\"A\"/>"), "Bad/missing comp. ID for pilot 1 in list", 0},
        {"fs negative id", fs_db("<FsParticipant id=\"-4\" name=\"A\"/>"), "Bad/missing comp. ID for pilot 1 in list", 0},
        {"fs bad civl", fs_db("<FsParticipant name=\"A\" CIVLID=\"1.5\"/>"), "Bad CIVL ID for pilot 1 in list", 0},
        {"fs no attributes", fs_db("<FsParticipant/>"), "Missing data for pilot 1 in list", 0},
        {"fs none", fs_db(""), "No pilots found", 0},
        {"race database",
         race_db("<tblPilot pilFirstName=\"Dora\" pilLastName=\"Dune\" pilNumber=\"5\" pilIDGlobal=\"321\"/>"
                 "<tblPilot pilLastName=\"Eve\"/>"),
         "", 2, 5, 321, "Dora Dune"},
        {"race no name", race_db("<tblPilot pilNumber=\"5\"/>"), "Missing name for pilot 1 in list", 0},
        {"race long first name", race_db("<tblPilot pilFirstName=\"" + std::string(81, 'a') + "\"/>"),
         "Name too long for pilot 1 in list", 0},
        {"race bad number", race_db("<tblPilot pilLastName=\"A\" pilNumber=\"-1\"/>"),
         "Bad/missing pilot ID for pilot 1 in list", 0},
        {"race bad civl", race_db("<tblPilot pilLastName=\"A\" pilIDGlobal=\"q\"/>"),
         "Bad/missing CIVL ID for pilot 1 in list", 0},
        {"race bom", "junk<RACE></RACE>", "Unknown BOM before opening tag '<RACE>'", 0},
        {"xml bom", "\xFF\xFE<?xml version=\"1.0\"?><Fs/>", "Unknown BOM before opening tag '<?xml>'", 0},
        {"other first tag", "<html></html>", "Missing opening tag '<?xml>'", 0},
        {"unclosed tag", fs_db(p1).substr(0, 80) + "<FsParticipants", "End-of-file encountered within a tag", 0},
        {"unclosed element", "<?xml version=\"1.0\"?><Fs><FsParticipants>", "Nesting level not zero at end-of-file", 0},
        {"18 levels", nested(18), "No pilots found", 0},
        {"19 levels", nested(19), "Nesting limit exceeded at tag <L18>", 0},
        {"data after last tag", "<?xml version=\"1.0\"?><Fs></Fs>trailing", "Data found after last tag", 0},
        {"data before tag", "<?xml version=\"1.0\"?><Fs>text<FsParticipants/></Fs>", "Data found before tag <FsParticipants>",
         0},
        {"stray end tag", "<?xml version=\"1.0\"?></Fs>", "Terminating tag </Fs> encountered at root level", 0},
        {"crossed end tag", "<?xml version=\"1.0\"?><Fs><FsParticipants></Fs></FsParticipants>",
         "Tag <FsParticipants> is terminated by </Fs>", 0},
        {"long tag names cut", "<?xml version=\"1.0\"?></ABCDEFGHIJKLMNOPQRSTUVWXYZ>",
         "Terminating tag </ABCDEFGHIJKLMNOPQRS...> encountered at root level", 0},
        {"comments and cdata", "<?xml version=\"1.0\"?><!-- <Fs> --><Fs><![CDATA[ <x> ]]><FsParticipants>" + p1 +
                                   "</FsParticipants></Fs>",
         "", 1, 12, 4711, "Anna Alp"},
        {"csv header and ids", "name,CompId,CivlId\r\n Otto   Ohm , 12 ,\r\nPia,,4711\n,5,5\n", "", 2, 12, -1, "Otto Ohm"},
        {"csv negative", "Quin,-3,-9,dev1\n", "", 1, -1, -1, "Quin"},
        {"csv bad comp", "Rita,x,1\n", "Bad CompId number", 0},
        {"csv bad civl", "Rita,1,1a\n", "Bad CivlId number", 0},
        {"csv header only", "Name,CompId\r\n", "No pilots found", 0},
    };
    // Each case decodes into a fresh list. A failure must return −1 with exactly the expected
    // message.
    for (const Decoded& c : cases) {
        SCOPED_TRACE(c.what);
        PilotList list;
        std::string error;
        const int result = decode_pilot_list(c.text, list, error);
        if (c.error.empty()) {
            ASSERT_EQ(result, 0) << error;
            ASSERT_EQ(list.count(), c.count);
            EXPECT_EQ(list.entries[0].comp_id, c.first_comp);
            EXPECT_EQ(list.entries[0].civl_id, c.first_civl);
            EXPECT_EQ(list.entries[0].name, c.first_name);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(PilotListDecode, CsvFieldsAndTheSaveRoundTrip) {
    PilotList list;
    std::string error;
    const std::string long_name(90, 'n');
    // The first row has nine fields after the name; the four device columns take a to d. The
    // 90-character name and the 60-character fourth device of Pia's row are cut to their maximum
    // lengths.
    ASSERT_EQ(decode_pilot_list(long_name + ",1,2,a,b,c,d,e,f\nPia,,4711,,,," + std::string(60, 'x') + "\n", list, error), 0)
        << error;
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.entries[0].name.size(), kPilotEntryNameMax);
    EXPECT_EQ(list.entries[0].devices[3], "d");  // the fields after the seventh are ignored
    EXPECT_EQ(list.entries[1].comp_id, -1);
    EXPECT_EQ(list.entries[1].devices[3].size(), kPilotDeviceMax);

    // Writes the list back as CSV with a header row. An ID of −1 is written as an empty field,
    // which reads back as −1.
    const std::string csv = pilot_list_csv_text(list);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "Name,CompId,CivlId,Device1,Device2,Device3,Device4");
    EXPECT_NE(csv.find("\r\nPia,,4711,,,,"), std::string::npos);
    PilotList again;
    ASSERT_EQ(decode_pilot_list(csv, again, error), 0) << error;
    ASSERT_EQ(again.count(), 2);
    EXPECT_EQ(again.entries[0].name, list.entries[0].name);
    EXPECT_EQ(again.entries[1].civl_id, 4711);
    EXPECT_EQ(again.entries[1].devices, list.entries[1].devices);
}

TEST(PilotListFile, AnyErrorLeavesTheCurrentList) {
    ScriptedUi ui;
    App app(ui);
    // A fixed folder under the system temp directory. create_directories does not fail if an
    // earlier run left it there.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zk-pilot-list-test";
    std::filesystem::create_directories(dir);
    // Binary mode writes the text byte for byte. The temporary stream closes at the end of the
    // statement, so the file is complete before the path is returned.
    const auto write = [&dir](const char* name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    const std::string good = write("good.csv", "Ann,1,2\nBob,3,4\n");
    // A successful read replaces the list and records the file's path in the PilotListName
    // setting.
    ASSERT_EQ(read_pilot_list(app, good, false), 0);
    ASSERT_EQ(app.pilots.count(), 2);
    EXPECT_EQ(app.settings.text("PilotListName"), good);

    // Each of these fails in its own way: an unclosed tag, too deep nesting, data after the last
    // tag, an empty file and a file that does not exist.
    const std::string bad[] = {
        write("unclosed.fsdb", "<?xml version=\"1.0\"?><Fs><FsParticipants><FsParticipant name=\"A\""),
        write("deep.fsdb", nested(19)),
        write("after.fsdb", fs_db("<FsParticipant name=\"Z\"/>").substr(0, 60) + "<Fs/>x"),
        write("empty.fsdb", ""),
        (dir / "missing.fsdb").string(),
    };
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        // Clearing the boxes first makes the count below cover only this reading, which must show
        // exactly one message.
        ui.boxes.clear();
        EXPECT_EQ(read_pilot_list(app, path, false), -1);
        EXPECT_EQ(app.pilots.count(), 2);
        EXPECT_EQ(app.pilots.entries[1].name, "Bob");
        EXPECT_EQ(ui.boxes.size(), 1U);
    }
    EXPECT_EQ(app.settings.text("PilotListName"), good);

    // A reading the user started asks first; No keeps the list.
    const std::string other = write("other.csv", "Cleo,9,9\n");
    // With the third argument true, the reading first asks before replacing the list. The scripted
    // answer No makes it return −1 with the list unchanged, and Yes lets the new one-pilot list
    // in.
    ui.box_answers = {kBoxNo};
    EXPECT_EQ(read_pilot_list(app, other, true), -1);
    EXPECT_EQ(ui.last_box_text(), "Current list will be overwritten, continue ?");
    EXPECT_EQ(app.pilots.count(), 2);
    ui.box_answers = {kBoxYes};
    EXPECT_EQ(read_pilot_list(app, other, true), 0);
    EXPECT_EQ(app.pilots.count(), 1);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zk
