# The page in Debian's headless Chromium, driven by playwright-core from web/node_modules (npm ci in
# web/, which scripts/install-web-deps.sh runs). Each test serves web/ and OMBRELO_WEB_SITE_DIR as
# scripts/web-demo.sh does; one without a browser or without playwright-core reports itself skipped.
set(OMBRELO_WEB_PAGE_OUT ${CMAKE_BINARY_DIR}/web-page)
set(OMBRELO_WEB_PAGE_ARGS --site ${OMBRELO_WEB_SITE_DIR} --out ${OMBRELO_WEB_PAGE_OUT})

add_test(NAME web.page.RenderMatchesTool
         COMMAND ${OMBRELO_NODE} ${CMAKE_SOURCE_DIR}/web/tests/page-render.mjs ${OMBRELO_WEB_PAGE_ARGS}
                 --render $<TARGET_FILE:ombrelo-render>)
add_test(NAME web.page.Controls COMMAND ${OMBRELO_NODE} ${CMAKE_SOURCE_DIR}/web/tests/page-controls.mjs ${OMBRELO_WEB_PAGE_ARGS})
add_test(NAME web.page.BypassWithoutClick
         COMMAND ${OMBRELO_NODE} ${CMAKE_SOURCE_DIR}/web/tests/page-bypass.mjs ${OMBRELO_WEB_PAGE_ARGS})
add_test(NAME web.page.Screenshots
         COMMAND ${OMBRELO_NODE} ${CMAKE_SOURCE_DIR}/web/tests/page-screenshots.mjs ${OMBRELO_WEB_PAGE_ARGS})
# Playback through the worklet and its underrun count, alone so that no other test takes the audio
# thread's core; the real-time figures themselves are measured by hand with --figures.
add_test(NAME web.page.RealTimePlayback
         COMMAND ${OMBRELO_NODE} ${CMAKE_SOURCE_DIR}/web/tests/page-playback.mjs ${OMBRELO_WEB_PAGE_ARGS})

set_tests_properties(web.page.RenderMatchesTool web.page.Controls web.page.BypassWithoutClick web.page.Screenshots
                     web.page.RealTimePlayback
                     PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS web)
set_tests_properties(web.page.RealTimePlayback PROPERTIES RUN_SERIAL TRUE)
