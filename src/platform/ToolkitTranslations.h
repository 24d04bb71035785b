#pragma once

class QCoreApplication;

namespace orv::platform {

/// Loads the toolkit's own Spanish texts (file dialogs, the message box's "Mostrar detalles...",
/// the standard buttons and context menus of edit boxes) into the application, so that no
/// stock English text reaches the user beside the system's Spanish ones. The translations come
/// from the toolkit's translation folder (Debian's qt6-translations-l10n). Answers false, and
/// leaves the English texts, when they are not installed. A second call changes nothing.
bool installToolkitTranslations(QCoreApplication& app);

} // namespace orv::platform
