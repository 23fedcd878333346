/*
 * Fills the sine table inside a function-local static, whose initialisation C++ runs once even
 * when several threads make the first call.
 */
#include "engine/SharedSineTable.h"

#include <cmath>

namespace
{
struct Table
{
    float values[SharedSineTable::size + 1];

    Table() noexcept
    {
        for (int i = 0; i <= SharedSineTable::size; ++i)
            values[i] = (float) std::sin ((double) i * 2.0 * 3.14159265358979323846 / SharedSineTable::size);
    }
};
} // namespace

const float* SharedSineTable::get() noexcept
{
    static const Table table;
    return table.values;
}
