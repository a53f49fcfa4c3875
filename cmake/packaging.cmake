# Installed layouts. Linux: the program and its desktop module in lib/tulvo (the module is found
# beside the resolved executable), bin/tulvo a relative link to it, the menu entry, the AppStream
# record and the icons. Windows: the per-user installer Tulvo-<version>.msi, made with wixl.
if(WIN32)
  find_program(TULVO_WIXL wixl)
  if(TULVO_WIXL)
    # wixl reads its sources relative to its working folder.
    set(msi ${CMAKE_BINARY_DIR}/Tulvo-${PROJECT_VERSION}.msi)
    configure_file(${CMAKE_SOURCE_DIR}/assets/windows/tulvo.ico ${CMAKE_BINARY_DIR}/msi/tulvo.ico COPYONLY)
    add_custom_command(OUTPUT ${msi}
      COMMAND ${TULVO_WIXL} -a x64 -D Version=${PROJECT_VERSION} -D ExeFile=tulvo.exe
              -D IconFile=msi/tulvo.ico -o ${msi} ${CMAKE_SOURCE_DIR}/packaging/windows/tulvo.wxs
      DEPENDS tulvo ${CMAKE_SOURCE_DIR}/packaging/windows/tulvo.wxs ${CMAKE_BINARY_DIR}/msi/tulvo.ico
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      COMMENT "Packaging Tulvo-${PROJECT_VERSION}.msi")
    add_custom_target(tulvo_msi ALL DEPENDS ${msi})
  endif()
  return()
endif()

set(TULVO_APP_ID app.tulvo.Tulvo)
install(TARGETS tulvo RUNTIME DESTINATION lib/tulvo)
if(TARGET tulvo_desktop)
  install(TARGETS tulvo_desktop LIBRARY DESTINATION lib/tulvo)
endif()
install(CODE [[
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
  file(CREATE_LINK ../lib/tulvo/tulvo "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/tulvo" SYMBOLIC)
]])
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/${TULVO_APP_ID}.desktop
        DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/${TULVO_APP_ID}.metainfo.xml
        DESTINATION share/metainfo)

find_program(TULVO_GZIP gzip)
if(TULVO_GZIP)
  set(man ${CMAKE_BINARY_DIR}/tulvo.1.gz)
  add_custom_command(OUTPUT ${man}
    COMMAND ${TULVO_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/linux/tulvo.1 > ${man}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/linux/tulvo.1)
  add_custom_target(tulvo_man ALL DEPENDS ${man})
  install(FILES ${man} DESTINATION share/man/man1)
endif()

# Icons in the usual theme sizes, scaled from the one large picture.
find_program(TULVO_CONVERT convert)
if(TULVO_CONVERT)
  set(icons "")
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/tulvo.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${TULVO_CONVERT} ${CMAKE_SOURCE_DIR}/assets/tulvo.png -resize ${size}x${size}
              -depth 8 -strip PNG32:${png}
      DEPENDS ${CMAKE_SOURCE_DIR}/assets/tulvo.png)
    list(APPEND icons ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(tulvo_icons ALL DEPENDS ${icons})
endif()
