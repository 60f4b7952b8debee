#pragma once

#include "GpuVendor.h"

#include <memory>

// The reader for this machine's card: NVIDIA first, then AMD; null when
// neither library can read a card.
std::unique_ptr<GpuVendor> chooseGpuReader();
