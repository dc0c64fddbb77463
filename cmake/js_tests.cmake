# The JavaScript client and the demo page: type declarations checked by tsc,
# the client against the real agent (node's test runner), the demo page and
# the packed client in Debian's Chromium (playwright-core). The npm packages come from
# scripts/setup-deps (npm ci in tests/js).
set(CORVANE_JS_DIR ${PROJECT_SOURCE_DIR}/tests/js)

add_test(NAME js_types
  COMMAND ${CORVANE_JS_DIR}/node_modules/.bin/tsc -p ${CORVANE_JS_DIR}/tsconfig.json)

add_test(NAME js_client
  COMMAND ${CORVANE_JS_DIR}/run ${CMAKE_BINARY_DIR} client.test.js ids.test.js discovery.test.js)
set_tests_properties(js_client PROPERTIES TIMEOUT 300)

add_test(NAME js_browser
  COMMAND ${CORVANE_JS_DIR}/run ${CMAKE_BINARY_DIR} browser.test.js)
set_tests_properties(js_browser PROPERTIES TIMEOUT 600)

# The client as its users get it: packed, installed from the tarball into a
# fresh project, its README's examples type-checked, and a page bundled with
# esbuild driven in Chromium against the agent.
add_test(NAME js_package
  COMMAND ${CORVANE_JS_DIR}/run ${CMAKE_BINARY_DIR} package.test.js)
set_tests_properties(js_package PROPERTIES TIMEOUT 600)

# The client's limits (clients/js/limits.js) and printer keys
# (clients/js/target.js) against the agent's: programs built from the agent's
# code print them, and node compares.
add_executable(corvane_agent_limits ${CORVANE_JS_DIR}/agent_limits.cpp)
target_link_libraries(corvane_agent_limits PRIVATE corvane_escpos corvane_server)
add_executable(corvane_agent_keys ${CORVANE_JS_DIR}/agent_keys.cpp)
target_link_libraries(corvane_agent_keys PRIVATE corvane_target)
set_target_properties(corvane_agent_limits corvane_agent_keys PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/js)
add_test(NAME js_limits
  COMMAND ${CMAKE_COMMAND} -E env CORVANE_AGENT_LIMITS=$<TARGET_FILE:corvane_agent_limits>
          CORVANE_AGENT_KEYS=$<TARGET_FILE:corvane_agent_keys>
          node --test ${CORVANE_JS_DIR}/limits.test.js)
