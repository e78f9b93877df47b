# cmake -DWEB=<this folder> -DOUT=<site folder> -DVERSION=<program version> -DNPM=<npm> -P build.cmake
#
# Builds the web pages into OUT. `npm ci` runs first when node_modules is
# missing or was installed from another lock file. Build trees share this
# folder's node_modules and .svelte-kit, so one lock keeps their builds
# apart.
cmake_minimum_required(VERSION 3.25)

file(LOCK ${WEB}/.build-lock GUARD PROCESS TIMEOUT 900 RESULT_VARIABLE locked)
if(NOT locked EQUAL 0)
  message(FATAL_ERROR "web build: cannot lock ${WEB}/.build-lock: ${locked}")
endif()

# Playwright drives Debian's chromium; it never downloads a browser.
set(ENV{PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD} 1)

file(SHA256 ${WEB}/package-lock.json lock_hash)
set(installed_from ${WEB}/node_modules/.tamboa-lock-hash)
set(have "")
if(EXISTS ${installed_from})
  file(READ ${installed_from} have)
endif()
if(NOT have STREQUAL lock_hash)
  message(STATUS "web build: npm ci")
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
                  WORKING_DIRECTORY ${WEB} RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "web build: npm ci failed (${code})")
  endif()
  file(WRITE ${installed_from} ${lock_hash})
endif()

# A file left from an earlier build must not end up embedded.
file(REMOVE_RECURSE ${OUT})
set(ENV{TAMBOA_WEB_OUT} ${OUT})
set(ENV{TAMBOA_VERSION} ${VERSION})
execute_process(COMMAND ${NPM} run --silent build
                WORKING_DIRECTORY ${WEB} RESULT_VARIABLE code OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "web build: npm run build failed (${code}):\n${log}")
endif()
