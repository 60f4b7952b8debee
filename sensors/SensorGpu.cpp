#include "SensorGpu.h"

void SensorGpu::use(const SensorSet* readings) {
    figures = readings ? gpuFigures(*readings) : GpuFigures{};
}

bool SensorGpu::init() {
    errorText = figures.found ? L"" : L"No card among the sensor program's readings";
    return figures.found;
}
