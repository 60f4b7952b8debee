#include "GpuReaders.h"

std::unique_ptr<GpuVendor> chooseGpuReader() { return nullptr; }
