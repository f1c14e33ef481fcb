// Built with only what the reports library publishes: each check fails to compile when the room can
// reach a header it must not use, or can no longer reach one it depends on.
#if !__has_include("support/guard.h")
#error "reports must see support"
#endif
#if !__has_include("data/dataset.h")
#error "reports must see data"
#endif
#if !__has_include("server/server.h")
#error "reports must see server"
#endif
#if !__has_include("widgets/datasetmodel.h")
#error "reports must see widgets"
#endif
#if !__has_include("printing/report.h")
#error "reports must see printing"
#endif
#if !__has_include("app/global.h")
#error "reports must see app"
#endif
#if !__has_include("security/security.h")
#error "reports must see security"
#endif
#if !__has_include("basicdata/install.h")
#error "reports must see basicdata"
#endif
#if !__has_include("documents/install.h")
#error "reports must see documents"
#endif
#if !__has_include("reports/install.h")
#error "reports must see reports"
#endif
