# Warnings, hardening and sanitizers shared by every target of the project.
#
# Warnings are errors only where this project asks for it (SC5_WERROR, on in
# scripts/test and CI): a distribution's own compiler and flags must build
# the project whatever new warnings they bring.
option(SC5_WERROR "Treat compiler warnings as errors (this project's development and CI)" OFF)
option(SC5_HARDEN "Build hardened binaries: stack protector, FORTIFY, CET, full RELRO, PIE" ON)

set(SC5_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
set(SC5_TEST_WARNINGS -Wall -Wextra -Wpedantic)
if(SC5_WERROR)
  list(APPEND SC5_WARNINGS -Werror)
  list(APPEND SC5_TEST_WARNINGS -Werror)
  # GCC 12 at -O3 reports -Wrestrict inside libstdc++ for a plain
  # `"text" + std::string`, a copy it wrongly sees overlapping itself; the
  # warning is left to the compilers that get it right.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND SC5_WARNINGS -Wno-restrict)
    list(APPEND SC5_TEST_WARNINGS -Wno-restrict)
  endif()
endif()

option(SC5_TSAN "Build with the thread sanitizer (for sc5view's parallel conversion)" OFF)

if(SC5_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(SC5_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(SC5_HARDEN AND NOT SC5_FUZZ)
  include(CheckCXXCompilerFlag)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong)
  # FORTIFY needs optimisation; undefined first, so that a distribution's
  # own -D_FORTIFY_SOURCE is replaced rather than redefined.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  check_cxx_compiler_flag(-fcf-protection SC5_HAVE_CF_PROTECTION)
  if(SC5_HAVE_CF_PROTECTION)
    add_compile_options(-fcf-protection)
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
endif()
