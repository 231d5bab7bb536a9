#pragma once
// The product's names: the title of the main window and of its messages, and the title of the
// authoring edition that some messages about older files still name.
#include <string_view>

namespace kinemo {

inline constexpr std::string_view kProductTitle = "Brevalonix Kinemo Standard";
inline constexpr std::string_view kBuilderTitle = "Brevalonix Kinemo Builder";

}  // namespace kinemo
