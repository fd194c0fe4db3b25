add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# scripts/test builds with warnings as errors, so no warning lands in our code.
option(QM_WERROR "Treat warnings in the library, tests, benchmarks and examples as errors" OFF)
if(QM_WERROR)
  add_compile_options(-Werror)
endif()
