#include "core/settings/settings.h"

namespace zk {

namespace {
// "~" in a text default stands for the user's home folder.
constexpr const char* kHome = "~";
}  // namespace

const std::vector<SettingDef>& setting_table() {
    using T = SettingType;
    static const std::vector<SettingDef> table = {
        {"PilotListName", T::Text, 260, kHome, 0},
        {"PilotListDir", T::Text, 260, kHome, 0},
        {"GoogleDir", T::Text, 260, kHome, 0},
        {"CompDir", T::Text, 260, kHome, 0},
        {"OziDir", T::Text, 260, kHome, 0},
        {"TrackLogDir", T::Text, 260, kHome, 0},
        {"WaypointDir", T::Text, 260, kHome, 0},
        {"CtrDir", T::Text, 260, kHome, 0},
        {"TraceDir", T::Text, 260, kHome, 0},
        {"Baudrate", T::Text, 10, "9600", 0},
        {"PortName", T::Text, 80, "COM1", 0},
        {"Port", T::Number, 4, "", 1},
        {"LogFilter", T::Number, 4, "", 1},
        {"LogExportExt", T::Number, 4, "", 1},
        {"LogImportExt", T::Number, 4, "", 1},
        {"WptExportExt", T::Number, 4, "", 1},
        {"WptImportExt", T::Number, 4, "", 1},
        {"CompTimeStart", T::Number, 4, "", 555674400},
        {"CompTimeStop", T::Number, 4, "", 0},
        {"CompWptNNN", T::Number, 4, "", 0},
        {"CompMode", T::Number, 4, "", 0},
        {"CompSpecial", T::Number, 4, "", 0},
        {"TrackGapTime", T::Number, 4, "", 1200},
        {"AddIgcToCompOut", T::Number, 4, "", 0},
        {"LoopFlightGap", T::Number, 4, "", 800},
        {"VarioFilter", T::Number, 4, "", 0},
        {"TimestampFilter", T::Number, 4, "", 0},
        {"DownloadFilter", T::Number, 4, "", 0},
        {"FlymasterPwrOff", T::Number, 4, "", 0},
        {"UtcOffsetForTN", T::Number, 4, "", 0},
        {"IgcDir", T::Text, 260, kHome, 0},
        {"IgcPilotName", T::Text, 80, "None", 0},
        {"IgcGliderType", T::Text, 80, "None", 0},
        {"IgcGliderId", T::Text, 80, "None", 0},
        {"IgcSite", T::Text, 80, "None", 0},
        {"IgcClass", T::Text, 80, "None", 0},
        {"IgcFlightNo", T::Text, 11, "1", 0},
        {"IgcContestId", T::Text, 4, "1", 0},
        {"IgcSaveMask", T::Number, 4, "", 5},
        {"IgcAddEnl", T::Number, 4, "", 0},
        {"OlcDir", T::Text, 260, kHome, 0},
        {"OlcFirstName", T::Text, 80, "", 0},
        {"OlcLastName", T::Text, 80, "", 0},
        {"OlcBirthDate", T::Text, 80, "", 0},
        {"OlcGliderClass", T::Text, 80, "", 0},
        {"OlcGliderType", T::Text, 80, "", 0},
        {"OlcCallSign", T::Text, 80, "", 0},
        {"OlcStartPlace", T::Text, 80, "", 0},
        {"OlcRegion", T::Text, 8, "", 0},
        {"OlcLongFileName", T::Number, 4, "", 0},
        {"DsxDataMode", T::Number, 4, "", 0},
        {"CsvAbsTime", T::Number, 4, "", 0},
        {"CsvRelTime", T::Number, 4, "", 0},
        {"CsvRelDist", T::Number, 4, "", 0},
        {"CsvAccDist", T::Number, 4, "", 0},
        {"CsvBearing", T::Number, 4, "", 0},
        {"Csv400deg", T::Number, 4, "", 0},
        {"CsvSpeed", T::Number, 4, "", 0},
        {"CsvVario", T::Number, 4, "", 0},
        {"CtrSegError", T::Number, 4, "", 10},
        // Linux additions beyond the classic table.
        // COMn -> device path map, "COM1=/dev/ttyUSB0;COM2=..." (empty: n-th port found).
        {"PortMap", T::Text, 1024, "", 0},
        // Key material of the IGC security record: the signature byte and the
        // permutation of the 64 bit indices as 128 hexadecimal digits.
        {"IgcSignatureByte", T::Number, 4, "", 91},
        {"IgcSignaturePermutation", T::Text, 129,
         "1A0F1E372E3D1C26160B100D2B01300731040C3A212F142D323319020334091511242A231B203B253C18350E1D1708050036273F281F292C0A38390612133E22",
         0},
        // Key material of the logbook KML track hash: 17 characters from which the
        // key text is built (each character's code plus its position).
        {"KmlHashKey", T::Text, 18, "ZDLQN<EXDF=K5A7P;", 0},
        // The address the command server listens on (loopback unless changed).
        {"ServerAddress", T::Text, 64, "127.0.0.1", 0},
        // The online contest whose rules score a flight (0 XContest, 1 FFVL,
        // 2 XCLeague) and whether logbook files carry the scored courses.
        {"ContestRules", T::Number, 4, "", 0},
        {"ContestKml", T::Number, 4, "", 0},
    };
    return table;
}

}  // namespace zk
