#include "pc_devices.h"

namespace machine {

PcDevices::PcDevices(Machine& machine) : pen_(machine) {}

}  // namespace machine
