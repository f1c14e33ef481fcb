// Built with only what the app library publishes: each check fails to compile when the room can
// reach a header it must not use, or can no longer reach one it depends on.
#if !__has_include("support/guard.h")
#error "app must see support"
#endif
#if !__has_include("data/dataset.h")
#error "app must see data"
#endif
#if !__has_include("server/server.h")
#error "app must see server"
#endif
#if !__has_include("widgets/datasetmodel.h")
#error "app must see widgets"
#endif
#if !__has_include("printing/report.h")
#error "app must see printing"
#endif
#if !__has_include("app/global.h")
#error "app must see app"
#endif
#if __has_include("security/security.h")
#error "app must not see security"
#endif
#if __has_include("basicdata/install.h")
#error "app must not see basicdata"
#endif
#if __has_include("documents/install.h")
#error "app must not see documents"
#endif
#if __has_include("reports/install.h")
#error "app must not see reports"
#endif
