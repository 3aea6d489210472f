#pragma once

// A note the user keeps in the application.

#include <cstdint>
#include <string>

#include "base/time.h"

namespace larkspire::model {

// One note (stored in the database, exported as JSON).
struct Note {
  int64_t ID = 0;
  std::string Title;
  std::string Body;
  base::Time CreatedAt;
  base::Time UpdatedAt;  // time of the last change

  friend bool operator==(const Note&, const Note&) = default;
};

}  // namespace larkspire::model
