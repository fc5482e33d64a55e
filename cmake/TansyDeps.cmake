# Outside libraries, found once for the whole tree (Debian packages; scripts/install-deps).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(pugixml REQUIRED)
find_package(jsoncpp CONFIG REQUIRED)
# librsync ships no pkg-config file on Debian.
find_path(LIBRSYNC_INCLUDE_DIR librsync.h REQUIRED)
find_library(LIBRSYNC_LIBRARY rsync REQUIRED)
add_library(librsync::rsync UNKNOWN IMPORTED)
set_target_properties(librsync::rsync PROPERTIES IMPORTED_LOCATION ${LIBRSYNC_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${LIBRSYNC_INCLUDE_DIR})
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(LIBICAL REQUIRED IMPORTED_TARGET libical)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
