// A unit whose start-up builds SAR values before the tables' own unit.
#include "base/enumerations/sar_enumerations.h"

SAR::QuicklookResolutionClass quicklook_probe(2);
SAR::TxRxType channel_probe(3);
