# The layering of the tree, checked by the tests (ctest -R layering):
#   cmake -DROOT=<source dir> -P cmake/CheckLayers.cmake
# Each layer lists the folders its quoted includes may name ("platform/core/Folders.h"); an include
# without a folder is a neighbour in the same folder. The check fails with every offending include.
#
#   platform/          the operating-system layers: themselves only, and no Qt
#   platform/shellqt/  the shell layer's Qt side (QMimeData bridge, property frame): the platform and Qt; no other
#                      platform layer includes it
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
#   localinfo/         the machine report's library (Sysglean): the platform only
#   progressctrl/      the installer's progress control (Gaugewell): the platform only
#   upgrade/           the upgrader: the SDK's header and the records it passes, the transport's
#                      settings, the program helpers and the platform; never the program or the engine
#   host/              the shell host: the platform (its shell layer and Qt side), the skin library, the
#                      program's Qt-free helpers and the views' message header it shares with the program
#   vdrive/            the virtual drive (Lumenfold): the SDK's header and the record headers it exposes, the program helpers, the skin
#                      library, the platform and the program's Qt-free state file and views' messages;
#                      never the program or the engine
#
# A layer's _skip folders are layers of their own inside its folders; its _deny folders stay out of
# reach even where _allow names their parent. Layers marked _noqt must not include a Qt header either
# (<QString>, <QtCore/...>): DESIGN.md keeps Qt out of the platform core and of everything below the
# GUI-side deliverables.
if(NOT ROOT)
    message(FATAL_ERROR "CheckLayers: pass -DROOT=<source dir>")
endif()

set(_service "inc/http/;inc/NetTrack/;inc/toolsHelp/;inc/server/;inc/CalDav/;service/")
set(layers platform platform_qt Logger localcloud service sdk engine untils skin app synchost localinfo
    progressctrl host vdrive shellext upgrade)
set(platform_dirs platform/)
set(platform_skip platform/shellqt/)
set(platform_allow platform/)
set(platform_deny platform/shellqt/)
set(platform_noqt TRUE)
set(platform_qt_dirs platform/shellqt/)
set(platform_qt_allow platform/)
set(Logger_dirs Logger/)
set(Logger_allow Logger/ platform/)
set(Logger_noqt TRUE)
set(localcloud_dirs localcloud/)
set(localcloud_allow localcloud/ platform/)
set(service_dirs ${_service})
set(service_allow ${_service} Logger/ platform/)
set(service_noqt TRUE)
set(sdk_dirs sdk/)
set(sdk_allow sdk/ ${_service} Logger/ platform/)
set(sdk_noqt TRUE)
set(engine_dirs engine/ Public/inc/Database/)
set(engine_allow engine/ Public/inc/Database/ sdk/ Logger/ platform/)
set(engine_noqt TRUE)
set(untils_dirs Public/inc/Untils/)
set(untils_allow Public/inc/Untils/ sdk/ inc/http/TaskInfo.h inc/server/src/IEvent.h Logger/ platform/)
set(untils_noqt TRUE)
set(skin_dirs skin/)
set(skin_allow skin/ Public/inc/Untils/ Logger/ platform/)
set(app_dirs app/)
set(app_allow app/ skin/ Public/inc/ sdk/ Logger/ platform/ engine/tansyi.h engine/TaskFailDetail.h engine/FileVersionOpr.h
    inc/server/src/AasRecords.h inc/server/src/AdressOPRecords.h
    inc/server/src/CatalogInfo.h inc/server/src/ICatalog.h inc/server/src/IMarket.h inc/server/src/IUser.h
    inc/server/src/ShareRecords.h inc/server/src/UploadRecords.h inc/http/TaskInfo.h localinfo/Sysglean.h upgrade/)
set(synchost_dirs synchost/)
set(synchost_allow synchost/ Public/inc/ sdk/ platform/ engine/tansyi.h engine/TaskFailDetail.h)
set(localinfo_dirs localinfo/)
set(localinfo_allow localinfo/ platform/)
set(vdrive_dirs vdrive/)
set(vdrive_allow vdrive/ skin/ Public/inc/ sdk/ inc/http/TaskInfo.h Logger/ platform/ app/SyncDirStateFile.h app/ShellViews.h
    inc/server/src/ICatalog.h inc/server/src/ILog.h inc/server/src/ShareRecords.h inc/server/src/DownloadRecords.h)
set(upgrade_dirs upgrade/)
set(upgrade_allow upgrade/ sdk/ inc/http/HttpX.h inc/http/HttpXSettings.h Public/inc/Untils/ Logger/ platform/ skin/)
set(progressctrl_dirs progressctrl/)
set(progressctrl_allow progressctrl/ platform/)
set(shellext_dirs shellext/)
set(shellext_allow shellext/ platform/)
set(shellext_noqt TRUE)
set(host_dirs host/)
set(host_allow host/ platform/ skin/ Public/inc/Untils/ app/ShellViews.h)

set(offences "")
foreach(layer IN LISTS layers)
    foreach(dir IN LISTS ${layer}_dirs)
        file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${ROOT}
             ${ROOT}/${dir}*.h ${ROOT}/${dir}*.hpp ${ROOT}/${dir}*.cpp ${ROOT}/${dir}*.c)
        foreach(file IN LISTS files)
            set(skipped FALSE)
            foreach(skip IN LISTS ${layer}_skip)
                string(FIND "${file}" "${skip}" at)
                if(at EQUAL 0)
                    set(skipped TRUE)
                endif()
            endforeach()
            if(skipped)
                continue()
            endif()
            if(${layer}_noqt)
                file(STRINGS ${ROOT}/${file} qt REGEX "^[ \t]*#[ \t]*include[ \t]*<Q[A-Za-z0-9_]*[>/]")
                foreach(line IN LISTS qt)
                    string(STRIP "${line}" line)
                    string(APPEND offences "  ${file} (${layer}) includes Qt: ${line}\n")
                endforeach()
            endif()
            file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"]+\"")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
                set(ok FALSE)
                set(denied FALSE)
                foreach(prefix IN LISTS ${layer}_deny)
                    string(FIND "${header}" "${prefix}" at)
                    if(at EQUAL 0)
                        set(denied TRUE)
                    endif()
                endforeach()
                foreach(prefix IN LISTS ${layer}_allow)
                    if(denied)
                        break()
                    endif()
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
