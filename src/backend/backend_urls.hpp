#pragma once
// Backend addresses built into the program (set at build time).
namespace pos::backend {

inline constexpr const char* kDefaultBackendUrl = POS_DEFAULT_BACKEND_URL;
// A retired test server: a setting that still holds it counts as not set.
inline constexpr const char* kRetiredBackendUrl = POS_RETIRED_BACKEND_URL;
// The developers' local backend, which several pages fall back to; counts as not set too.
inline constexpr const char* kLoopbackDevUrl = "http://localhost:5150";

}  // namespace pos::backend
