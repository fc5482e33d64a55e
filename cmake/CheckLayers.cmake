# The layering of the tree, checked by the tests (ctest -R layering):
#   cmake -DROOT=<source dir> -P cmake/CheckLayers.cmake
# Each layer lists the folders its quoted includes may name ("platform/core/Folders.h"); an include
# without a folder is a neighbour in the same folder. The check fails with every offending include.
#
#   platform/          the operating-system layers: themselves only
#   Logger/            the logging library: the platform
#   localcloud/        the stand-in servers: never the client's code
#   service library    never the engine, the SDK or the programs above it
#   sdk/               the facade: the service library below it
#   engine, storage    the service only through the SDK's header
#   Public/inc/Untils/ the program helpers (no Qt): the SDK's header and the records it passes, the
#                      platform; never the program, the engine or the skin
#   skin/              the skin library: the program helpers and the platform; never the program or
#                      the engine
#   app/               the program: the SDK's header, the engine's exported headers, the records the
#                      facade passes through (until the facade exports what the program calls), the
#                      program helpers and the skin library
#   synchost/          the headless sync host: as the program, and the engine's failure texts
if(NOT ROOT)
    message(FATAL_ERROR "CheckLayers: pass -DROOT=<source dir>")
endif()

set(_service "inc/http/;inc/NetTrack/;inc/toolsHelp/;inc/server/;inc/CalDav/;service/")
set(layers platform Logger localcloud service sdk engine untils skin app synchost)
set(platform_dirs platform/)
set(platform_allow platform/)
set(Logger_dirs Logger/)
set(Logger_allow Logger/ platform/)
set(localcloud_dirs localcloud/)
set(localcloud_allow localcloud/ platform/)
set(service_dirs ${_service})
set(service_allow ${_service} Logger/ platform/)
set(sdk_dirs sdk/)
set(sdk_allow sdk/ ${_service} Logger/ platform/)
set(engine_dirs engine/ Public/inc/Database/)
set(engine_allow engine/ Public/inc/Database/ sdk/ Logger/ platform/)
set(untils_dirs Public/inc/Untils/)
set(untils_allow Public/inc/Untils/ sdk/ inc/http/TaskInfo.h inc/server/src/IEvent.h Logger/ platform/)
set(skin_dirs skin/)
set(skin_allow skin/ Public/inc/Untils/ Logger/ platform/)
set(app_dirs app/)
set(app_allow app/ skin/ Public/inc/ sdk/ Logger/ platform/ engine/tansyi.h inc/server/src/AasRecords.h
    inc/server/src/CatalogInfo.h inc/server/src/IMarket.h inc/server/src/IUser.h inc/server/src/ShareRecords.h
    inc/server/src/UploadRecords.h inc/http/TaskInfo.h)
set(synchost_dirs synchost/)
set(synchost_allow synchost/ Public/inc/ sdk/ platform/ engine/tansyi.h engine/TaskFailDetail.h)

set(offences "")
foreach(layer IN LISTS layers)
    foreach(dir IN LISTS ${layer}_dirs)
        file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${ROOT}
             ${ROOT}/${dir}*.h ${ROOT}/${dir}*.hpp ${ROOT}/${dir}*.cpp ${ROOT}/${dir}*.c)
        foreach(file IN LISTS files)
            file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"]+\"")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
                set(ok FALSE)
                foreach(prefix IN LISTS ${layer}_allow)
                    string(FIND "${header}" "${prefix}" at)
                    if(at EQUAL 0)
                        set(ok TRUE)
                        break()
                    endif()
                endforeach()
                if(NOT ok)
                    string(APPEND offences "  ${file} (${layer}) includes \"${header}\"\n")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()

if(offences)
    message(FATAL_ERROR "Layering broken: each layer may include only the folders listed in "
                        "cmake/CheckLayers.cmake\n${offences}")
endif()
message(STATUS "Layering holds")
