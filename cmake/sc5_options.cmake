# Warnings (as errors) and sanitizers shared by every target of the project.
set(SC5_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Werror)
set(SC5_TEST_WARNINGS -Wall -Wextra -Wpedantic -Werror)

if(SC5_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
