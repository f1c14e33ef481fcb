// Built with only what the server library publishes: each check fails to compile when the room can
// reach a header it must not use, or can no longer reach one it depends on.
#if !__has_include("support/guard.h")
#error "server must see support"
#endif
#if !__has_include("data/dataset.h")
#error "server must see data"
#endif
#if !__has_include("server/server.h")
#error "server must see server"
#endif
#if __has_include("widgets/datasetmodel.h")
#error "server must not see widgets"
#endif
#if __has_include("printing/report.h")
#error "server must not see printing"
#endif
#if __has_include("app/global.h")
#error "server must not see app"
#endif
#if __has_include("security/security.h")
#error "server must not see security"
#endif
#if __has_include("basicdata/install.h")
#error "server must not see basicdata"
#endif
#if __has_include("documents/install.h")
#error "server must not see documents"
#endif
#if __has_include("reports/install.h")
#error "server must not see reports"
#endif
