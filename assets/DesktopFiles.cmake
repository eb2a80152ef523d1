# The program as the desktop sees it: the icon in the hicolor theme at its sizes, rendered
# from the SVG at build time, and the same pictures compiled into the program, where the
# component library finds them when the theme has none (a copy not installed under a theme's
# folder); the menu entry, the AppStream metainfo and the manual page.
# Included where the program's target is defined: its resources need the rendered pictures
# of the same folder.
find_package(Qt6 REQUIRED COMPONENTS Core)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(icon_name pingmon)
set(icon_svg ${PROJECT_SOURCE_DIR}/assets/icons/${icon_name}.svg)
set(icon_pngs)
foreach(size 16 22 24 32 48 64 128 256)
    set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/${icon_name}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
        COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_svg}
        DEPENDS ${icon_svg}
        COMMENT "Rendering the ${size}x${size} icon")
    set_source_files_properties(${png} PROPERTIES QT_RESOURCE_ALIAS ${size}.png)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# TForm::SetIcon looks for a form's icon "<name>" under :/icons/<name>/.
qt_add_resources(pingmon pingmon_icon PREFIX /icons/${icon_name} FILES ${icon_pngs})

install(FILES ${PROJECT_SOURCE_DIR}/assets/pingmon.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/assets/io.github.pingmon.pingmon.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

configure_file(${PROJECT_SOURCE_DIR}/assets/pingmon.1.in ${CMAKE_CURRENT_BINARY_DIR}/pingmon.1
               @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pingmon.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
