#pragma once

#include "ConverterWorkspace.h"
#include "FileConverter.h"
#include "ImageMagick.h"
#include "TimedProcess.h"

#include <optional>

namespace rw {

// One file at a time through ImageMagick's convert, staged in the shared workspace, its whole
// process group ended at the wall-clock limit.
class ImageMagickConverter final : public FileConverter
{
    Q_OBJECT

public:
    ImageMagickConverter(ConverterTool tool, ConverterWorkspace& workspace, int limitSeconds,
                         QObject* parent = nullptr);
    ~ImageMagickConverter() override;

    void convertTo(const FilePath& source, const OutputPlan& plan) override;
    void cancel() override;

private:
    void judge(const ProcessOutcome& outcome);

    ConverterTool m_tool;
    ConverterWorkspace& m_workspace;
    int m_limitSeconds;
    TimedProcess m_process;
    std::optional<StagedFile> m_staged;
    OutputPlan m_plan;
};

} // namespace rw
