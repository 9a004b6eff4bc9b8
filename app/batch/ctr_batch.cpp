/*
 * Loads the command line's OpenAir file into the app's CTR list, marks every CTR selected, and
 * hands the whole merged list to the device job as the data to send.
 */
#include "app/batch/ctr_batch.h"

#include <string>
#include <vector>

#include "airspace/ctr_list.h"
#include "core/app/app.h"
#include "core/jobs/device_job.h"

namespace zk {

int batch_upload_ctrs(App& app, JobData& data) {
    const BatchRecord& record = *app.batch;
    std::string text;
    if (airspace::read_ctr_file_text(app, record.file_name, text) != 0) return -1;
    std::vector<Ctr> read;
    const int count = airspace::parse_ctr_buffer(app, text, read);
    if (count < 0) return -1;
    if (read.empty()) return 0;
    airspace::merge_ctr_list(app, std::move(read));
    airspace::fix_equal_ctr_names(app);
    for (Ctr& ctr : app.ctrs.items) ctr.selected = true;
    if (!record.exit_when_done) {
        app.ui->set_status(std::to_string(count) + " CTRs read");
        app.ui->refresh_view(kViewCtr);
    }
    // The whole merged list is sent, not only the CTRs just read, so the returned size can differ
    // from count.
    data.other = app.ctrs.items;
    return static_cast<int>(app.ctrs.items.size());
}

}  // namespace zk
