#pragma once

class QCoreApplication;

namespace lilanbao {

// Makes Qt's own texts (file dialog labels, standard buttons, context menus of text fields)
// Chinese, as the rest of the program is: installs the distribution's Qt translation for zh_CN
// and makes Chinese the default locale. False when the translation file is missing; Qt's texts
// then stay English.
bool installChineseTranslations(QCoreApplication& application);

}  // namespace lilanbao
