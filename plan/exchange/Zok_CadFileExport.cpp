/*
 * Stores the new exporter before running it, so Exporter() returns it even when the export raises.
 */
#include "plan/exchange/DxfExport.h"
#include "plan/exchange/Zok_CadFile.h"

namespace plan::exchange {

int TZok_CadFile::DxfExport()
{
    m_zokCADExport.reset();
    m_zokCADExport = std::make_shared<TZokCADExport>(m_recCadFileCmd);
    m_zokCADExport->ExportDxf();
    return 0;
}

} // namespace plan::exchange
