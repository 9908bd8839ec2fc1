/*
 * Turns what the view wrote into a fired event into plain id lists, which requires the answer to
 * be there when FireEvent returns.
 */
#include "images/ImageViewRequests.h"

#include "document/Document.h"

std::vector<QString> DocumentViewChoice::SelectedImageIds()
{
    ImageSelectionRequestEvent request;
    m_doc.FireEvent(request);
    if (!request.answered)
        return {};
    if (request.kind == SelectionOne)
        return {request.id};
    if (request.kind == SelectionSeveral)
        return request.ids.Items();
    return {};
}

std::vector<QString> DocumentViewChoice::ShownImageIds()
{
    ImageSetRequestEvent request(ImageSetShown);
    m_doc.FireEvent(request);
    // Without an answer this is still empty.
    return request.ids.Items();
}
