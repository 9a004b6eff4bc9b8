// The file half of the command line's CTR upload (WR_CTR).
#pragma once

namespace zk {

struct App;
struct JobData;

// Reads the OpenAir file named on the command line into the CTR list, marks
// every CTR selected, shows "%d CTRs read" unless the program exits after
// the job, and puts the CTRs to send into data. Returns the number to send,
// 0 when the file holds none (the job ends), -1 after a message.
int batch_upload_ctrs(App& app, JobData& data);

}  // namespace zk
