# Fails when a source of games/ includes a header that is neither the C++
# standard library's nor the repository's, or calls a function of the
# global namespace, where the system's C calls are (::stat, ::CreateFileW):
# games/ reaches the system through platform/ alone.

cmake_minimum_required(VERSION 3.25)

# The headers of the C++ standard library (C++20), the C library's among
# them in their <cname> form.
set(standard_headers
  algorithm any array atomic barrier bit bitset charconv chrono codecvt compare
  complex concepts condition_variable coroutine deque exception execution
  filesystem format forward_list fstream functional future initializer_list
  iomanip ios iosfwd iostream istream iterator latch limits list locale map
  memory memory_resource mutex new numbers numeric optional ostream queue
  random ranges ratio regex scoped_allocator semaphore set shared_mutex
  source_location span sstream stack stdexcept stop_token streambuf string
  string_view syncstream system_error thread tuple type_traits typeindex
  typeinfo unordered_map unordered_set utility valarray variant vector version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp
  csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
  cwctype)

file(GLOB_RECURSE sources "${ROOT}/games/*.cpp" "${ROOT}/games/*.h")
list(LENGTH sources count)
if(count LESS 10)
  message(FATAL_ERROR "too few games/ sources to check: ${sources}")
endif()
set(failures "")
foreach(source ${sources})
  file(RELATIVE_PATH shown "${ROOT}" "${source}")
  file(STRINGS "${source}" lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      if(NOT CMAKE_MATCH_1 IN_LIST standard_headers)
        string(APPEND failures "${shown} includes the system's <${CMAKE_MATCH_1}>\n")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      if(NOT EXISTS "${ROOT}/${CMAKE_MATCH_1}")
        string(APPEND failures "${shown} includes \"${CMAKE_MATCH_1}\", not by its path from the root\n")
      endif()
    endif()
    # A call such as ::readdir( or ::GetFileAttributesW(, not a member's
    # definition (Search::Run) nor a name of a namespace (std::sort).
    string(REGEX REPLACE "//.*" "" code "${line}")
    if(code MATCHES "(^|[^A-Za-z0-9_:>])::([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(")
      string(APPEND failures "${shown} calls the system's ::${CMAKE_MATCH_2} itself\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "games/ must reach the system through platform/ only:\n${failures}")
endif()
message(STATUS "${count} games/ sources include no system header and make no system call")
