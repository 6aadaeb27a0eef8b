#include "cmSimulationResolution.h"

std::int64_t cmQualityCellCount(int) { return 1000000; }

bool cmSimulationResolution(const geBox3& material, int, bool, std::int32_t, geBox3& box, std::int32_t& columns,
                            std::int32_t& rows)
{
    box = material;
    columns = rows = 0;
    return false;
}

bool cmSimulationResolution(geBox3& box, std::int32_t& columns, std::int32_t& rows, bool, std::int32_t)
{
    box = geBox3();
    columns = rows = 0;
    return false;
}
