# Builds the Linux program for 32-bit x86, linked statically, and runs its
# tests under user-mode emulation (Debian's qemu-user-static), so that the
# shared code runs with the 32-bit size_t, long and pointers of the named
# platform on a kernel that executes no 32-bit code itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -static")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386-static)
