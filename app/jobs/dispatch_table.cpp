// The dispatch table of the program. Each instrument family fills its own
// cells from the registration function its devices/<family>/register.h
// declares: include the header and add one line below (devices/README.md).
#include "app/jobs/dispatch_table.h"

#include "devices/aircotec/register.h"
#include "devices/flymaster/register.h"
#include "devices/flytec/register.h"
#include "devices/garmin/register.h"
#include "devices/logit/register.h"
#include "devices/magellan/register.h"
#include "devices/mlr/register.h"
#include "devices/mtk/register.h"
#include "devices/iqbasic/register.h"
#include "devices/dsx/register.h"
#include "devices/graviter/register.h"
#include "devices/ascent/register.h"
#include "devices/leonardo/register.h"

namespace zk {

const DispatchTable& standard_dispatch_table() {
    static const DispatchTable table = [] {
        DispatchTable t;
        flytec::register_flytec_workers(t);
        garmin::register_garmin_workers(t);
        flymaster::register_flymaster_workers(t);
        aircotec::register_aircotec_workers(t);
        logit::register_logit_workers(t);
        magellan::register_magellan_workers(t);
        mlr::register_mlr_workers(t);
        mtk::register_mtk_workers(t);
        iqbasic::register_iqbasic_workers(t);
        dsx::register_dsx_workers(t);
        graviter::register_graviter_workers(t);
        ascent::register_ascent_workers(t);
        leonardo::register_leonardo_workers(t);
        return t;
    }();
    return table;
}

}  // namespace zk
