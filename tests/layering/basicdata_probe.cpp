// Built with only what the basicdata library publishes: each check fails to compile when the room can
// reach a header it must not use, or can no longer reach one it depends on.
#if !__has_include("support/guard.h")
#error "basicdata must see support"
#endif
#if !__has_include("data/dataset.h")
#error "basicdata must see data"
#endif
#if !__has_include("server/server.h")
#error "basicdata must see server"
#endif
#if !__has_include("widgets/datasetmodel.h")
#error "basicdata must see widgets"
#endif
#if !__has_include("printing/report.h")
#error "basicdata must see printing"
#endif
#if !__has_include("app/global.h")
#error "basicdata must see app"
#endif
#if !__has_include("security/security.h")
#error "basicdata must see security"
#endif
#if !__has_include("basicdata/install.h")
#error "basicdata must see basicdata"
#endif
#if __has_include("documents/install.h")
#error "basicdata must not see documents"
#endif
#if __has_include("reports/install.h")
#error "basicdata must not see reports"
#endif
