// Empty bodies of the duties whose families are not here yet; each family
// replaces its own when it lands.

#include "PendingDutyHooks.h"

namespace vexo {


}  // namespace vexo
