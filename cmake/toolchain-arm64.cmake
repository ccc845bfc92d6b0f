# Cross build for 64-bit ARM (Raspberry Pi 4 and 5, Ampere) on an amd64 Debian, with Debian's own
# cross compiler (crossbuild-essential-arm64) and the libraries' multiarch ":arm64" packages,
# which put their headers under /usr/include and their libraries in /usr/lib/aarch64-linux-gnu
# (scripts/install-deps arm64 installs both). Programs built here run on this machine only
# through qemu-aarch64-static, which CTest puts in front of every test program.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# pkg-config (which FindCURL asks first) must describe the arm64 libraries, not the host's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")

find_program(OCIL_QEMU_AARCH64 qemu-aarch64-static)
if(OCIL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${OCIL_QEMU_AARCH64}")
endif()
