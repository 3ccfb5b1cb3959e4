# Dependencies found once for the whole tree; each becomes an imported target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(GLOG REQUIRED IMPORTED_TARGET libglog)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample libavfilter)
pkg_check_modules(AVUTIL REQUIRED IMPORTED_TARGET libavutil)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
find_package(GTest REQUIRED)

# glog 0.6 offers its custom log prefix only with this macro defined.
target_compile_definitions(PkgConfig::GLOG INTERFACE GLOG_CUSTOM_PREFIX_SUPPORT)

find_program(FFMPEG_EXE ffmpeg REQUIRED)
find_program(FFPROBE_EXE ffprobe REQUIRED)

# The desktop programs. Found when present, so that the engine alone still
# builds on a machine without them; tools/setup-deps installs them all.
pkg_check_modules(XCB IMPORTED_TARGET
  xcb xcb-icccm xcb-xkb xcb-randr xcb-shape xcb-xfixes xcb-render xcb-image xcb-keysyms)
pkg_check_modules(XKBCOMMON IMPORTED_TARGET xkbcommon xkbcommon-x11)
pkg_check_modules(CAIRO IMPORTED_TARGET cairo cairo-xcb cairo-png)
pkg_check_modules(PANGO IMPORTED_TARGET pango pangocairo pangoft2)
pkg_check_modules(FONTCONFIG IMPORTED_TARGET fontconfig)
pkg_check_modules(TINYXML2 IMPORTED_TARGET tinyxml2)
pkg_check_modules(MINIZIP IMPORTED_TARGET minizip)
pkg_check_modules(PNG IMPORTED_TARGET libpng)
find_program(CHROMIUM_EXE chromium)
find_program(XVFB_EXE Xvfb)
find_program(XDOTOOL_EXE xdotool)
