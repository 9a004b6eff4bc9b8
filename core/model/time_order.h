// Positions whose timestamps run backwards. The track filters own the two
// routines (library zk_filters); the model uses them when installing a file.
#pragma once

#include "analysis/filters/time_order.h"
