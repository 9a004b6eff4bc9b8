// Program entry: the command line decides between a headless batch run and the main window.
#include "core/batch/program.h"

#ifdef ZK_WITH_GUI
#include "shell/gui/gui_main.h"
#endif

int main(int argc, char** argv) {
#ifdef ZK_WITH_GUI
    return zk::program_main(argc, argv, &zk::gui::run_gui);
#else
    return zk::program_main(argc, argv, nullptr);
#endif
}
