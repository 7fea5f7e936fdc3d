# Language levels and the flags that every target of the project shares.

set(CMAKE_C_STANDARD 99)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Ties decide vertices, so a fused multiply-add would change results between machines.
add_compile_options(-Wall -Wextra -ffp-contract=off -ffunction-sections -fdata-sections)
# Records are filled with designated initialisers that leave the other fields at their defaults.
add_compile_options(-Wno-missing-field-initializers)
add_link_options(LINKER:--gc-sections)

if(QMTRACE_SANITIZERS)
    add_compile_options(-fsanitize=${QMTRACE_SANITIZERS} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=${QMTRACE_SANITIZERS})
endif()
