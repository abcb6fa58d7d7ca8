// The XML reader of the message interface on arbitrary text: the tree reader, the message
// decoder on top of it, and the round trip of what it accepts.
#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/StringConversions.h"
#include "core/XmlMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    boost::property_tree::ptree tree;
    if (XmlTextToPtree(text, tree))
        PtreeToXmlText(tree);
    std::unique_ptr<XmlMessaging::Message> message(XmlMessaging::Message::Parse(text));
    if (message)
    {
        // What the decoder accepted, written out, reads again.
        std::unique_ptr<XmlMessaging::Message> again(XmlMessaging::Message::Parse(message->ToXmlText()));
        if (!again)
            __builtin_trap();
        std::unique_ptr<XmlMessaging::Message> copy(message->Clone());
    }
    return 0;
}
