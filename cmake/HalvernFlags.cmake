# Warnings as errors for our own code only; third-party headers come in as SYSTEM.
function(halvern_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                         -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wconversion
                         -Wsign-conversion -Wnull-dereference -Wformat=2 -Werror
                         -Wno-error=deprecated-declarations)
endfunction()

# AddressSanitizer and UndefinedBehaviorSanitizer for the test builds of the core.
set(HALVERN_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

function(halvern_sanitize target)
  target_compile_options(${target} PRIVATE ${HALVERN_SANITIZE_FLAGS})
  target_link_options(${target} PRIVATE ${HALVERN_SANITIZE_FLAGS})
endfunction()
