// Boost.JSON compiled into the Windows build: Debian ships its headers but
// no library for this target.
#include <boost/json/src.hpp>
