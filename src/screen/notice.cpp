// The notice sink and the context of the line being run.
#include "screen/notice.h"

NoticeSink notice_sink = nullptr;
NoticeContext notice_context;
