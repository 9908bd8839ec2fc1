#include "images/ImageViewRequests.h"

#include "document/Document.h"

std::vector<QString> DocumentViewChoice::SelectedImageIds()
{
    ImageSelectionRequestEvent request;
    m_doc.FireEvent(request);
    if (!request.answered)
        return {};
    if (request.kind == 1)
        return {request.id};
    if (request.kind == 2)
        return request.ids.Items();
    return {};
}

std::vector<QString> DocumentViewChoice::ShownImageIds()
{
    ImageSetRequestEvent request(0);
    m_doc.FireEvent(request);
    return request.ids.Items();
}
