# OMBRELO_SANITIZE: "address,undefined" or "thread"; applied to every target of the project.
set(OMBRELO_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined | thread)")

if(OMBRELO_SANITIZE)
    add_compile_options(-fsanitize=${OMBRELO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${OMBRELO_SANITIZE})
endif()

set(OMBRELO_WARNINGS -Wall -Wextra -Wshadow -Wno-unused-parameter)
