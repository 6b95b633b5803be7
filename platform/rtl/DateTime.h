#pragma once

namespace platform::rtl {

// A point in time as days since 1899-12-30 00:00 (the fraction is the time of day),
// the form in which dates are stored and exchanged throughout the product.
using TDateTime = double;

} // namespace platform::rtl
