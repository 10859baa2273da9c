#include "base/uuid.hpp"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace telmor {

std::string new_uuid_v4() {
    // One generator per thread: it is not thread-safe and seeding it is costly.
    thread_local boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
}

}  // namespace telmor
