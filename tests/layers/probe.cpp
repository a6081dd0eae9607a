// One header, named by the build: see CMakeLists.txt beside this file.
#include VELMORANT_PROBE_HEADER
