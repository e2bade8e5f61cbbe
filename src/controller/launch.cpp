// Start-up and quitting of the controller.
#include "controller/app_controller.h"

#include <QCoreApplication>

namespace lilanbao {

AppController::AppController(Platform& platform, QObject* parent)
    : QObject(parent)
    , platform_(platform)
    , store_(platform.fileSystem)
{
}

void AppController::applicationDidFinishLaunching(bool /*showWindow*/)
{
    if (store_.requiresFeatureCleanup() && !store_.save())
        setMessage(QStringLiteral("旧配置整理未保存，请检查磁盘空间与文件权限"));
}

bool AppController::applicationShouldTerminate()
{
    return true;
}

void AppController::applicationWillTerminate()
{
}

void AppController::requestQuit()
{
    if (terminating_ || !applicationShouldTerminate())
        return;
    terminating_ = true;
    QCoreApplication::quit();
}

void AppController::setMessage(const QString& text)
{
    message_ = text;
}

}  // namespace lilanbao
